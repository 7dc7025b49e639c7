// Shared set-up for every unit test file.
import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";
import { uninstallNativeDouble } from "./nativeDouble";

afterEach(() => {
  // Rendered trees and an installed native double never leak into the next test.
  cleanup();
  uninstallNativeDouble();
});
