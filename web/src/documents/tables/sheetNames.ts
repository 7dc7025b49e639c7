// Sheet names a spreadsheet program accepts. Imported workbooks may carry names that pass the
// workbook check but that the writer refuses ("History", apostrophes at either end, the
// characters \ / * ? : [ ]); those are renamed before writing instead of failing the export.
const FORBIDDEN = /[\\/*?:[\]]/g;
const LIMIT = 31;

/** The start of `text` of at most `units` UTF-16 units, never half a character. */
export function cutSheetName(text: string, units: number): string {
  const cut = text.slice(0, units);
  return /[\ud800-\udbff]$/.test(cut) ? cut.slice(0, -1) : cut;
}

function refused(name: string): boolean {
  return name === "" || name.toLowerCase() === "history" || /^'|'$/.test(name);
}

/** Writable, distinct (ignoring case) names for the given sheet names, in order. */
export function writableSheetNames(names: readonly string[]): string[] {
  const taken = new Set<string>();
  return names.map((original) => {
    let base = original.replace(FORBIDDEN, " ").replace(/\s+/g, " ").trim();
    base = cutSheetName(base, LIMIT);
    if (/^'/.test(base)) base = base.replace(/^'+/, "").trim();
    let name = base;
    for (let suffix = 2; refused(name) || taken.has(name.toLowerCase()); suffix += 1) {
      const tail = ` ${suffix}`;
      name = `${cutSheetName(base === "" ? "Sheet" : base, LIMIT - tail.length)}${tail}`;
    }
    taken.add(name.toLowerCase());
    return name;
  });
}
