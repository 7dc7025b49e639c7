import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { availableParallelism } from "node:os";
import { fileURLToPath } from "node:url";
import { ownAssets } from "./src/documents/build/ownAssets.ts";
import { interFontsPlugin } from "./build/interFonts";

const fromHere = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The pages are served from the origin root of the application's own scheme, so every asset
// path is absolute. The release content policy forbids inline scripts and outside loads; the
// build therefore keeps scripts in files and inlines no assets as data URLs.
// A chunk of its own, imported first by its entries, so that it runs before zod loads.
const ZOD_POLICY_CHUNK = { name: "zod-policy", test: /documents[\\/]zodJitless/ };

export default defineConfig({
  base: "/",
  plugins: [react(), ownAssets(), interFontsPlugin()],
  build: {
    outDir: "dist",
    sourcemap: false,
    assetsInlineLimit: 0,
    target: "es2022",
    rolldownOptions: {
      // The native layer and the documents entries are further entries with their exports
      // kept, at fixed addresses, so the end-to-end tests can import the very module instances
      // the page uses.
      input: {
        index: fromHere("index.html"),
        native: fromHere("src/native/index.ts"),
        documents: fromHere("src/documents/sources.ts"),
        "documents-export": fromHere("src/documents/worker/export/index.ts"),
        cloud: fromHere("src/cloud/probe.ts"),
      },
      // Strict also for the page's own entry, which exports nothing: code it shares with the
      // chunks loaded later goes into chunks of its own, so no chunk imports the entry and the
      // page's start code runs only as the page's script, once.
      preserveEntrySignatures: "strict",
      output: {
        codeSplitting: { groups: [ZOD_POLICY_CHUNK] },
        entryFileNames: (chunk) =>
          ["native", "documents", "documents-export", "cloud"].includes(chunk.name)
            ? `assets/${chunk.name}.js`
            : "assets/[name]-[hash].js",
      },
    },
  },
  // The document worker is a module worker and loads its readers on demand.
  worker: {
    format: "es",
    rolldownOptions: { output: { codeSplitting: { groups: [ZOD_POLICY_CHUNK] } } },
  },
  server: {
    host: "127.0.0.1",
    port: 1420,
    strictPort: true,
  },
  test: {
    restoreMocks: true,
    unstubGlobals: true,
    // Limits against hangs, not speed goals: a loaded or small CI machine runs the heavy
    // document tests many times slower than a quiet workstation.
    testTimeout: 30_000,
    hookTimeout: 60_000,
    // Workers as threads, one per processor: Vitest's default leaves one processor free, which
    // on a two-core machine runs the files one at a time, and forked workers cost more to start.
    pool: "threads",
    maxWorkers: availableParallelism(),
    // Every front-end folder's tests; the Chromium tests have their own configuration. A
    // document per test file is costly, so only the component tests (.tsx) get one; a logic
    // test that needs a document asks for it with a `@vitest-environment jsdom` comment.
    exclude: ["test/browser/**", "node_modules/**", "dist/**", "coverage/**"],
    setupFiles: ["test/setup.ts"],
    projects: [
      {
        extends: true,
        test: {
          name: "components",
          environment: "jsdom",
          include: ["**/*.test.tsx"],
        },
      },
      {
        extends: true,
        test: {
          name: "logic",
          environment: "node",
          include: ["**/*.test.ts"],
        },
      },
    ],
  },
});
