// The committed office fixtures (made by LibreOffice; see fixtures/make-fixtures.sh).
import { readFileSync } from "node:fs";
import { join } from "node:path";

const FOLDER = join(process.cwd(), "src", "documents", "testing", "fixtures");

export function fixtureBytes(name: string): Uint8Array {
  return new Uint8Array(readFileSync(join(FOLDER, name)));
}

export function fixtureText(name: string): string {
  return readFileSync(join(FOLDER, name), "utf8");
}
