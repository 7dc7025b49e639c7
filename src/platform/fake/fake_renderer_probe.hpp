// A renderer probe for unit tests: answers with the facts it was given and counts its calls.
#pragma once

#include <utility>

#include "platform/graphics_renderer.hpp"

namespace tavro::platform {

class FakeRendererProbe : public RendererProbe {
 public:
  explicit FakeRendererProbe(RendererFacts facts = {}) : facts_(std::move(facts)) {}
  RendererFacts probe() override {
    ++calls;
    return facts_;
  }
  int calls = 0;

 private:
  RendererFacts facts_;
};

}  // namespace tavro::platform
