// The three Inter faces the PDF is set in, fetched from the application's own assets.
import { PDF_MESSAGES, PdfExportError } from "../messages";

export type PdfFontFiles = { regular: Uint8Array; medium: Uint8Array; semibold: Uint8Array };

const FACES = { regular: "Regular", medium: "Medium", semibold: "SemiBold" } as const;

let loading: Promise<PdfFontFiles> | undefined;

async function fetchFace(face: string): Promise<Uint8Array> {
  const response = await fetch(`/assets/fonts/Inter-${face}.ttf`);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

/** The faces, fetched once per worker; a failed fetch is forgotten so the next export retries. */
export function loadPdfFontFiles(): Promise<PdfFontFiles> {
  loading ??= Promise.all([
    fetchFace(FACES.regular),
    fetchFace(FACES.medium),
    fetchFace(FACES.semibold),
  ]).then(
    ([regular, medium, semibold]) => ({ regular, medium, semibold }),
    (error: unknown) => {
      loading = undefined;
      throw new PdfExportError(PDF_MESSAGES.fontLoad, { cause: error });
    },
  );
  return loading;
}
