// The only wall-clock bound a test asserts: a guard against a hang, far above
// what the work takes on any loaded machine. Speed is measured in bench/.
#pragma once

namespace testsupport {

constexpr int kHangGuardMs = 30000;

} // namespace testsupport
