// Builds the pages (the real ones and a render-failure fixture) into a temporary folder and
// serves each on a loopback port for the Chromium tests.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { build } from "vite";
import type { TestProject } from "vitest/node";
import { serveDirectory } from "./server";

declare module "vitest" {
  export interface ProvidedContext {
    appOrigin: string;
    appDir: string;
    fixtureOrigin: string;
    viewerOrigin: string;
    mascotOrigin: string;
  }
}

const here = dirname(fileURLToPath(import.meta.url));
const webRoot = join(here, "..", "..");

export default async function setup(project: TestProject) {
  const workDir = await mkdtemp(join(tmpdir(), "tavro-web-browser-"));
  const appDir = join(workDir, "app");
  const fixtureDir = join(workDir, "render-error");
  const viewerDir = join(workDir, "pdf-viewer");
  const mascotDir = join(workDir, "mascot");

  await build({
    root: webRoot,
    logLevel: "warn",
    build: { outDir: appDir, emptyOutDir: true },
  });
  await build({
    root: join(here, "fixtures", "render-error"),
    configFile: false,
    logLevel: "warn",
    plugins: [react()],
    base: "/",
    build: { outDir: fixtureDir, emptyOutDir: true, sourcemap: false },
  });

  await build({
    root: join(here, "fixtures", "pdf-viewer"),
    configFile: false,
    logLevel: "warn",
    plugins: [react()],
    base: "/",
    build: { outDir: viewerDir, emptyOutDir: true, sourcemap: false, assetsInlineLimit: 0 },
  });

  await build({
    root: join(here, "fixtures", "mascot"),
    configFile: false,
    logLevel: "warn",
    plugins: [react()],
    base: "/",
    build: { outDir: mascotDir, emptyOutDir: true, sourcemap: false, assetsInlineLimit: 0 },
  });

  const app = await serveDirectory(appDir);
  const fixture = await serveDirectory(fixtureDir);
  project.provide("appOrigin", app.origin);
  project.provide("appDir", appDir);
  project.provide("fixtureOrigin", fixture.origin);
  const viewer = await serveDirectory(viewerDir);
  project.provide("viewerOrigin", viewer.origin);
  const mascot = await serveDirectory(mascotDir);
  project.provide("mascotOrigin", mascot.origin);

  return async () => {
    await app.close();
    await fixture.close();
    await viewer.close();
    await mascot.close();
    await rm(workDir, { recursive: true, force: true });
  };
}
