#pragma once
// A frame's drawing steps as text, one step a line, so a frame painted by one
// front end can be painted again by another and the two pictures compared.
//
//   copy <tab> picture <tab> sx sy width height <tab> tx ty
//   text <tab> r g b <tab> left|centre <tab> x y width height <tab> text
//
// Tabs, line ends and backslashes inside names and texts are written as \t,
// \n and \\.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skin/frame_composer.h"

namespace pelorix {

std::string FormatSteps(const std::vector<DrawStep>& steps);

// The steps of text written by FormatSteps; nothing when a line is malformed.
std::optional<std::vector<DrawStep>> ParseSteps(std::string_view text);

}  // namespace pelorix
