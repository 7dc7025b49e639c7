// The ToUnicode map that lets readers copy and search text drawn with our own glyph numbering.

function hex4(value: number): string {
  return value.toString(16).toUpperCase().padStart(4, "0");
}

function utf16Hex(codePoints: readonly number[]): string {
  return codePoints
    .map((codePoint) => {
      if (codePoint <= 0xffff) return hex4(codePoint);
      const offset = codePoint - 0x10000;
      return hex4(0xd800 + (offset >> 10)) + hex4(0xdc00 + (offset & 0x3ff));
    })
    .join("");
}

/** A CMap for CIDs 1… in order, each standing for the given code points. */
export function toUnicodeCMap(cids: readonly (readonly number[])[]): string {
  const lines = [
    "/CIDInit /ProcSet findresource begin",
    "12 dict begin",
    "begincmap",
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
    "/CMapName /Tavro-Unicode def",
    "/CMapType 2 def",
    "1 begincodespacerange",
    "<0000> <FFFF>",
    "endcodespacerange",
  ];
  const entries = cids.map((codePoints, index) => `<${hex4(index + 1)}> <${utf16Hex(codePoints)}>`);
  for (let start = 0; start < entries.length; start += 100) {
    const block = entries.slice(start, start + 100);
    lines.push(`${block.length} beginbfchar`, ...block, "endbfchar");
  }
  lines.push("endcmap", "CMapName currentdict /CMap defineresource pop", "end", "end");
  return `${lines.join("\n")}\n`;
}
