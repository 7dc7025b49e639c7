// LibreOffice run headless for the tests that read our Office files back with it.
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { expect } from "vitest";

export const hasTool = (tool: string) => spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;

/** Converts the files into `folder` (its own profile there) and returns what soffice said. */
export function officeConvert(folder: string, to: string, files: string[]): string {
  const run = spawnSync(
    "soffice",
    [
      `-env:UserInstallation=file://${join(folder, "profile")}`,
      "--headless",
      "--norestore",
      "--convert-to",
      to,
      "--outdir",
      folder,
      ...files,
    ],
    { encoding: "utf8", timeout: 170_000 },
  );
  expect(run.error, "soffice could not be run").toBeUndefined();
  expect(run.status, run.stderr).toBe(0);
  return `${run.stdout}${run.stderr}`;
}
