// LibreOffice run headless for the tests that read our Office files back with it.
import { spawnSync } from "node:child_process";
import { join } from "node:path";
import { expect } from "vitest";

export const hasTool = (tool: string) => spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;

export type OfficeOptions = {
  /** The import filter with its options, for every file of the call (CSV needs it). */
  infilter?: string;
  /** Where the converted files go: `folder` when not given. */
  outdir?: string;
  /** The locale LibreOffice formats and reads numbers in, such as "de_DE.UTF-8". */
  locale?: string;
};

/** Converts the files into `folder` (its own profile there) and returns what soffice said. */
export function officeConvert(
  folder: string,
  to: string,
  files: string[],
  options: OfficeOptions = {},
): string {
  const run = spawnSync(
    "soffice",
    [
      `-env:UserInstallation=file://${join(folder, "profile")}`,
      "--headless",
      "--norestore",
      ...(options.infilter === undefined ? [] : [`--infilter=${options.infilter}`]),
      "--convert-to",
      to,
      "--outdir",
      options.outdir ?? folder,
      ...files,
    ],
    {
      encoding: "utf8",
      timeout: 170_000,
      ...(options.locale !== undefined && {
        env: { ...process.env, LC_ALL: options.locale, LANG: options.locale },
      }),
    },
  );
  expect(run.error, "soffice could not be run").toBeUndefined();
  expect(run.status, run.stderr).toBe(0);
  return `${run.stdout}${run.stderr}`;
}
