#pragma once

// The release version, without Qt. The build passes it in from the
// top CMakeLists.txt; the window reads it as Version::APP_VERSION.
namespace velmora {
inline constexpr char appVersion[] = VELMORA_VERSION;
}
