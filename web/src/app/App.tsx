import type { WindowRole } from "../boot/windowRole";
import { useBarCloudSession } from "../cloud/barSession";
import { useLanguage } from "../i18n/useLanguage";
import { PageView, usePageView } from "./pageView";

// Each window loads only the code of its own page.
const PAGES: Record<WindowRole, PageView> = {
  bar: new PageView(() => import("../bar/BarPage").then((module) => module.BarPage)),
  workspace: new PageView(() =>
    import("../views/WorkspacePage").then((module) => module.WorkspacePage),
  ),
};

/** The application view; each window gets the interface of its role. */
export function App({ role }: { role: WindowRole }) {
  useLanguage();
  useBarCloudSession(role === "bar");
  return usePageView(PAGES[role]);
}
