// Both windows load the same page; the shell names the window in the address (?window=).

export type WindowRole = "bar" | "workspace";

/** "bar" only when the address says so; anything else, or nothing, is the workspace. */
export function windowRoleFrom(search: string): WindowRole {
  return new URLSearchParams(search).get("window") === "bar" ? "bar" : "workspace";
}
