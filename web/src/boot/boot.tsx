import { StrictMode, type ComponentType } from "react";
import { createRoot, type Root } from "react-dom/client";
import { currentLanguage } from "../i18n/language";
import { bootOnce } from "./bootOnce";
import { ErrorView } from "./ErrorView";
import { pageTitle } from "./pageTitle";
import { windowRoleFrom, type WindowRole } from "./windowRole";

export interface BootedPage {
  role: WindowRole;
  root: Root;
}

/**
 * Starts the page: prepares the document and mounts the application view, once per document.
 * Asked again (a second copy of the start code), it keeps the page it made and mounts nothing.
 */
export function bootPage(View: ComponentType<{ role: WindowRole }>): BootedPage {
  return bootOnce(() => mountPage(View));
}

/**
 * Prepares the document and mounts the application view. The order matters: language and
 * role attributes are in place before the first render, so styles keyed on them (the
 * transparent bar) apply from the first frame.
 */
export function mountPage(View: ComponentType<{ role: WindowRole }>): BootedPage {
  const html = document.documentElement;
  const language = currentLanguage();
  html.lang = language;
  document.title = pageTitle(language);
  const role = windowRoleFrom(window.location.search);
  html.dataset.window = role;

  const container = document.getElementById("root");
  if (container === null) throw new Error('The page has no element with the id "root".');
  const root = createRoot(container);
  // A reload or navigation leaves this document's code running for a moment, and what it reaches
  // through `window` or `globalThis` is by then the next document: a dialog it was still
  // opening (the introduction at a fresh start) would show there as a second, live copy. So the
  // application is taken down with its document.
  addEventListener("pagehide", (event) => {
    if (!event.persisted) root.unmount();
  });
  root.render(
    <StrictMode>
      <ErrorView>
        <View role={role} />
      </ErrorView>
    </StrictMode>,
  );
  return { role, root };
}
