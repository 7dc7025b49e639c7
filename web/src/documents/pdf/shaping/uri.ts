// How a link address is written into a PDF link annotation.

/** Printable ASCII stays; every other character is percent-encoded; "\", "(" and ")" escaped. */
export function uriLiteral(address: string): string {
  let result = "";
  for (const character of address) {
    const code = character.codePointAt(0)!;
    if (code >= 0x21 && code <= 0x7e) {
      result +=
        character === "\\" || character === "(" || character === ")" ? `\\${character}` : character;
    } else {
      for (const byte of new TextEncoder().encode(character)) {
        result += `%${byte.toString(16).toUpperCase().padStart(2, "0")}`;
      }
    }
  }
  return result;
}
