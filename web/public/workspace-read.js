// Begins the page's first read of the stored workspace as soon as the document is parsed, while
// the page's modules still load; the draft store takes the answer over (src/workspace/store.ts).
// A hidden bar does not read here: it reads once it is shown or needed
// (src/bar/workspaceOnDemand.ts).
//
// The workspace window first asks for its page's code (the build names the files on this tag,
// data-workspace-code) and reads once the first of them has come: answering the read of a large
// workspace keeps the program busy for a while, and code asked for after it would wait as long.
/* global window, document, location, URLSearchParams, setTimeout */
"use strict";
(() => {
  // How long the read waits at most for the first file of the page's code.
  const CODE_WAIT_MS = 150;
  const native = window.__TAVRO_NATIVE__;
  if (typeof native !== "object" || native === null || typeof native.invoke !== "function") return;
  const bar = new URLSearchParams(location.search).get("window") === "bar";

  const askForPageCode = (files) => {
    const asked = [];
    for (const file of files ? files.split(" ") : []) {
      const link = document.createElement("link");
      const style = file.endsWith(".css");
      link.rel = style ? "preload" : "modulepreload";
      if (style) link.as = "style";
      if (link.relList && !link.relList.supports(link.rel)) continue;
      link.crossOrigin = "";
      link.href = file;
      asked.push(
        new Promise((resolve) => {
          link.addEventListener("load", resolve);
          link.addEventListener("error", resolve);
        }),
      );
      document.head.append(link);
    }
    return asked;
  };

  const asked = bar ? [] : askForPageCode(document.currentScript?.dataset?.workspaceCode);
  if (bar && document.visibilityState === "hidden") return;
  const read = () => native.invoke("load_workspace");
  const reading =
    asked.length === 0
      ? read()
      : Promise.race([...asked, new Promise((resolve) => setTimeout(resolve, CODE_WAIT_MS))]).then(
          read,
        );
  reading.catch(() => undefined);
  window.__tavroWorkspaceRead = reading;
})();
