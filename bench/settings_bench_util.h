// Shared by the settings-file benchmarks: settings files that look like the
// real ones, made from a fixed seed so that every run measures the same bytes.
#pragma once

#include <random>
#include <span>
#include <string>

#include "host/runtime/codepage.h"

namespace bench_settings {

// `keys` keys in sections of 40, each section opened by the line
// "[" + sectionName(n) + "]" (n counts the sections from 0). A key joins three
// of `words` and its own number; its value is a 300-character Base64 text for
// every tenth key, a logical "tak"/"nie" for three in ten, a number for two in
// ten and a text with Polish letters in code page 852 for the rest. The file
// starts with a comment line and breaks its lines with CRLF.
template <class SectionName>
std::string makeSettingsFile(int keys, std::span<const char* const> words,
                             SectionName sectionName) {
  static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 rng(852);
  std::string out;
  out.reserve(static_cast<std::size_t>(keys) * 80);
  out += "; Ustawienia programu\r\n";
  for (int k = 0; k < keys; ++k) {
    if (k % 40 == 0) out += "\r\n[" + sectionName(k / 40) + "]\r\n";
    std::string key;
    for (int w = 0; w < 3; ++w) key += words[rng() % words.size()];
    key += std::to_string(k);
    std::string value;
    switch (k % 10) {
      case 0:
        for (int i = 0; i < 300; ++i) value.push_back(kB64[rng() % 64]);
        break;
      case 1:
      case 2:
      case 3:
        value = (rng() % 2) ? "tak" : "nie";
        break;
      case 4:
      case 5:
        value = std::to_string(rng() % 100000);
        break;
      default:
        value = rt::utf8ToCp852("Łódź, ul. Żółkiewskiego " + std::to_string(rng() % 300));
    }
    out += key + "=" + value + "\r\n";
  }
  return out;
}

}  // namespace bench_settings
