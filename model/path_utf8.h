#pragma once
// File names as both programs hold them, UTF-8, and as the file system takes
// them: UTF-16 on Windows, the bytes themselves on Linux. A std::string
// given to std::filesystem::path on Windows is read in the C library's
// narrow code page, and path::string() writes one: "José" or "日本.qsp"
// would not survive either way, so every name crosses here.

#include <filesystem>
#include <string>
#include <string_view>

std::filesystem::path PathFromUtf8(std::string_view name);
std::string Utf8FromPath(const std::filesystem::path& path);
