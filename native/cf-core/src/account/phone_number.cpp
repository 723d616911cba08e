/*
 * Checks that a typed number has the mainland mobile shape, and masks a number for display by
 * keeping its first three and last four characters.
 */
#include "account/phone_number.h"

#include <algorithm>

namespace cfcore {

namespace {

constexpr std::size_t kMobileLength = 11;

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool isMainlandMobileNumber(const std::string& phone)
{
    if (phone.size() != kMobileLength || phone[0] != '1')
        return false;
    if (phone[1] < '3' || phone[1] > '9')
        return false;
    return std::all_of(phone.begin(), phone.end(), isAsciiDigit);
}

std::string maskPhoneNumber(const std::string& phone)
{
    // Under 8 characters the kept head and tail would overlap, so the text comes back as it is.
    if (phone.size() < 8)
        return phone;
    return phone.substr(0, 3) + "****" + phone.substr(phone.size() - 4);
}

} // namespace cfcore
