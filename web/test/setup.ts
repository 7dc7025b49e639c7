// Shared set-up for every unit test file.
import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { uninstallNativeDouble } from "./nativeDouble";

// A limit against hangs, not a speed goal: views that load their code when first opened are
// transformed by the test run at that moment, which on a loaded machine takes more than the
// default second.
configure({ asyncUtilTimeout: 10_000 });

afterEach(() => {
  // Rendered trees and an installed native double never leak into the next test.
  cleanup();
  uninstallNativeDouble();
});
