#pragma once

// Included ahead of every source file (see src/CMakeLists.txt) so that the
// first declaration of QCoro's task carries [[nodiscard]]: a task that is
// dropped instead of awaited or handed to spawn() loses its exception, and
// with this the compiler says so.
namespace QCoro {
template <typename T>
class [[nodiscard]] Task;
} // namespace QCoro
