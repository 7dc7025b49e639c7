// Begins the page's first read of the stored workspace as soon as the document is parsed, while
// the page's modules still load; the draft store takes the answer over (src/workspace/store.ts).
// A hidden bar does not read here: it reads once it is shown or needed
// (src/bar/workspaceOnDemand.ts).
/* global window, document, location, URLSearchParams */
"use strict";
(() => {
  const native = window.__TAVRO_NATIVE__;
  if (typeof native !== "object" || native === null || typeof native.invoke !== "function") return;
  const bar = new URLSearchParams(location.search).get("window") === "bar";
  if (bar && document.visibilityState === "hidden") return;
  const reading = native.invoke("load_workspace");
  reading.catch(() => undefined);
  window.__tavroWorkspaceRead = reading;
})();
