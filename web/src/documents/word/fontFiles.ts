// The Inter faces a Word file embeds, fetched from the application's own assets. Each face may
// be missing: Word then substitutes a font and the export still succeeds.
export type WordFontFiles = { regular?: Uint8Array; bold?: Uint8Array; medium?: Uint8Array };

const FACES = { regular: "Regular", bold: "Bold", medium: "Medium" } as const;

let loaded: WordFontFiles | undefined;

async function fetchFace(face: string): Promise<Uint8Array | undefined> {
  try {
    const response = await fetch(`/assets/fonts/Inter-${face}.ttf`);
    return response.ok ? new Uint8Array(await response.arrayBuffer()) : undefined;
  } catch {
    return undefined;
  }
}

/** The faces that could be loaded; kept for the worker's life only once all three are there. */
export async function loadWordFontFiles(): Promise<WordFontFiles> {
  if (loaded !== undefined) return loaded;
  const [regular, bold, medium] = await Promise.all([
    fetchFace(FACES.regular),
    fetchFace(FACES.bold),
    fetchFace(FACES.medium),
  ]);
  const files: WordFontFiles = {
    ...(regular && { regular }),
    ...(bold && { bold }),
    ...(medium && { medium }),
  };
  if (regular && bold && medium) loaded = files;
  return files;
}
