// Names the files of the workspace page's code on the document's first script tag
// (data-workspace-code), so that the workspace window can fetch them while the application's
// own code still loads (public/workspace-read.js). Without it the page's code is asked for only
// once the application has run, and a large stored workspace read meanwhile holds the program
// busy, so the code comes late.
import type { Plugin, Rolldown } from "vite";

type OutputBundle = Rolldown.OutputBundle;
type OutputChunk = Rolldown.OutputChunk;

const PAGE_MODULE = /[\\/]src[\\/]views[\\/]WorkspacePage\.tsx$/;
const FIRST_SCRIPT = '<script defer src="/workspace-read.js"></script>';

function chunksByName(bundle: OutputBundle): Map<string, OutputChunk> {
  const chunks = new Map<string, OutputChunk>();
  for (const output of Object.values(bundle)) {
    if (output.type === "chunk") chunks.set(output.fileName, output);
  }
  return chunks;
}

/** A chunk and every chunk it imports statically, in load order. */
function withImports(start: OutputChunk, chunks: Map<string, OutputChunk>): OutputChunk[] {
  const seen = new Set<string>();
  const ordered: OutputChunk[] = [];
  const visit = (chunk: OutputChunk) => {
    if (seen.has(chunk.fileName)) return;
    seen.add(chunk.fileName);
    for (const name of chunk.imports) {
      const imported = chunks.get(name);
      if (imported !== undefined) visit(imported);
    }
    ordered.push(chunk);
  };
  visit(start);
  return ordered;
}

/** The workspace page's files the entry does not already load: scripts, then style sheets. */
export function workspaceCodeFiles(bundle: OutputBundle, entryHtml: string): string[] {
  const chunks = chunksByName(bundle);
  const page = [...chunks.values()].find(
    (chunk) => chunk.facadeModuleId !== null && PAGE_MODULE.test(chunk.facadeModuleId),
  );
  if (page === undefined) throw new Error("The workspace page's chunk is not in the bundle.");
  const entry = [...chunks.values()].find(
    (chunk) => chunk.isEntry && entryHtml.includes(`/${chunk.fileName}"`),
  );
  const loaded = new Set(
    entry === undefined ? [] : withImports(entry, chunks).map((c) => c.fileName),
  );
  const code = withImports(page, chunks).filter((chunk) => !loaded.has(chunk.fileName));
  const styles = code.flatMap((chunk) => [...(chunk.viteMetadata?.importedCss ?? [])]);
  return [...code.map((chunk) => chunk.fileName), ...new Set(styles)].map((name) => `/${name}`);
}

export function pageCodePlugin(): Plugin {
  return {
    name: "tavro-page-code",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, context) {
        if (context.bundle === undefined) return html;
        if (!html.includes(FIRST_SCRIPT)) {
          throw new Error("index.html no longer starts with the workspace read script.");
        }
        const files = workspaceCodeFiles(context.bundle, html).join(" ");
        return html.replace(
          FIRST_SCRIPT,
          `<script defer src="/workspace-read.js" data-workspace-code="${files}"></script>`,
        );
      },
    },
  };
}
