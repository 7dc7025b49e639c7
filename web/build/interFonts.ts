// The Inter faces that the PDF and Word writers embed, as static TrueType files. npm's inter-ui
// ships WOFF2 files with TrueType outlines; they are decompressed here at build time and cached
// under node_modules/.cache, so the application carries plain TTF assets.
import { createHash } from "node:crypto";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";

export const INTER_FACES = ["Regular", "Medium", "SemiBold", "Bold"] as const;
export type InterFace = (typeof INTER_FACES)[number];

/** Where the page fetches a face from: the same origin as the page. */
export function interFontPath(face: InterFace): string {
  return `assets/fonts/Inter-${face}.ttf`;
}

const webRoot = join(dirname(fileURLToPath(import.meta.url)), "..");
const require = createRequire(import.meta.url);

let decoding: Promise<unknown> = Promise.resolve();

/** One decompression at a time: the result is a view into the decoder's memory, copied at once. */
function decompress(bytes: Uint8Array): Promise<Uint8Array> {
  const wawoff2 = require("wawoff2") as { decompress(input: Uint8Array): Promise<Uint8Array> };
  // A copy made with this realm's Uint8Array: under a DOM test environment the global one is
  // not the one Node's file reads return, and the decoder accepts only the global kind.
  const input = new Uint8Array(bytes);
  const result = decoding.then(async () => (await wawoff2.decompress(input)).slice());
  decoding = result.catch(() => undefined);
  return result;
}

/** The TrueType bytes of one face, decompressed once per installed inter-ui version. */
export async function interTrueType(face: InterFace): Promise<Uint8Array> {
  const source = join(webRoot, "node_modules/inter-ui/web", `Inter-${face}.woff2`);
  const woff2 = await readFile(source);
  const digest = createHash("sha256").update(woff2).digest("hex").slice(0, 16);
  const cached = join(webRoot, "node_modules/.cache/tavro-fonts", `Inter-${face}-${digest}.ttf`);
  try {
    return new Uint8Array(await readFile(cached));
  } catch {
    const ttf = await decompress(woff2);
    await mkdir(dirname(cached), { recursive: true });
    await writeFile(cached, ttf);
    return ttf;
  }
}

/** Emits the TTF faces into the build and serves them from the development server. */
export function interFontsPlugin(): Plugin {
  return {
    name: "tavro-inter-fonts",
    async generateBundle() {
      for (const face of INTER_FACES) {
        this.emitFile({
          type: "asset",
          fileName: interFontPath(face),
          source: await interTrueType(face),
        });
      }
    },
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const face = INTER_FACES.find((name) => request.url === `/${interFontPath(name)}`);
        if (face === undefined) {
          next();
          return;
        }
        interTrueType(face).then(
          (bytes) => {
            response.setHeader("Content-Type", "font/ttf");
            response.end(Buffer.from(bytes));
          },
          (error: unknown) => next(error),
        );
      });
    },
  };
}
