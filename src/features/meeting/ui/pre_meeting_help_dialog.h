#pragma once

class QDialog;
class QWidget;

namespace cf {

// "会前准备用途": what the pre-meeting information is good for, closed with
// "知道了". Opens over the window of `context` and deletes itself on close.
QDialog* showPreMeetingHelpDialog(QWidget* context);

} // namespace cf
