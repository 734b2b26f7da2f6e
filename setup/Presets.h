#pragma once

// The presets: setup files shipped with the program (written at build time, installed to
// share/ondara/setups/), found whether the program runs from its build tree or installed.

#include <string>
#include <vector>

struct Preset {
    std::string name; // "double-slit"
    std::string path; // its setup file
};

// Every preset found, sorted by name.
std::vector<Preset> Presets();
// The preset's file, or "" when there is none of that name.
std::string PresetPath(const std::string& name);

// The presets of a program at that path: in <build>/setups when it runs from its build tree
// (<build>/<folder>/program), in <prefix>/share/ondara/setups when installed
// (<prefix>/bin/program). The first of the two folders that exists is taken.
std::vector<Preset> PresetsBeside(const std::string& executable);
