// Files the documents code loads at run time, copied from their npm packages into the build so
// that they are served from our own origin: pdf.js's character maps and standard fonts, and the
// text-recognition loader, worker, WebAssembly cores and German and English language data.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

const require = createRequire(import.meta.url);
const packageDir = (name: string) => dirname(require.resolve(`${name}/package.json`));

interface Copy {
  /** Path under the build's root, without a leading slash. */
  to: string;
  from: string;
}

function folder(from: string, to: string): Copy[] {
  return readdirSync(from)
    .filter((name) => statSync(join(from, name)).isFile())
    .map((name) => ({ from: join(from, name), to: `${to}/${name}` }));
}

export function ownAssetCopies(): Copy[] {
  const pdfjs = packageDir("pdfjs-dist");
  const tesseract = packageDir("tesseract.js");
  const core = packageDir("tesseract.js-core");
  // The LSTM-only "best_int" data: the engine runs in LSTM-only mode (1).
  const language = (code: string) => ({
    from: join(
      packageDir(`@tesseract.js-data/${code}`),
      "4.0.0_best_int",
      `${code}.traineddata.gz`,
    ),
    to: `ocr/lang/${code}.traineddata.gz`,
  });
  return [
    ...folder(join(pdfjs, "cmaps"), "pdfjs/cmaps"),
    ...folder(join(pdfjs, "standard_fonts"), "pdfjs/standard_fonts"),
    { from: join(tesseract, "dist", "tesseract.min.js"), to: "ocr/tesseract.min.js" },
    { from: join(tesseract, "dist", "worker.min.js"), to: "ocr/worker.min.js" },
    // The engine picks one of these by the browser's WebAssembly features.
    ...["", "simd-", "relaxedsimd-"].map((variant) => ({
      from: join(core, `tesseract-core-${variant}lstm.wasm.js`),
      to: `ocr/core/tesseract-core-${variant}lstm.wasm.js`,
    })),
    language("deu"),
    language("eng"),
  ];
}

export function ownAssets(): Plugin {
  return {
    name: "tavro-own-assets",
    generateBundle() {
      for (const copy of ownAssetCopies()) {
        this.emitFile({ type: "asset", fileName: copy.to, source: readFileSync(copy.from) });
      }
    },
    configureServer(server) {
      const byPath = new Map(ownAssetCopies().map((copy) => [`/${copy.to}`, copy.from]));
      server.middlewares.use((request, response, next) => {
        const from = byPath.get((request.url ?? "").split("?")[0] ?? "");
        if (from === undefined) return next();
        response.setHeader(
          "content-type",
          from.endsWith(".js") ? "text/javascript" : "application/octet-stream",
        );
        response.end(readFileSync(from));
      });
    },
  };
}
