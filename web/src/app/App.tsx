import type { WindowRole } from "../boot/windowRole";
import { useBarCloudSession } from "../cloud/barSession";
import { useLanguage } from "../i18n/useLanguage";
import { ViewOnDemand, useViewOnDemand } from "../views/viewOnDemand";

// Each window loads only the code of its own page.
const PAGES: Record<WindowRole, ViewOnDemand> = {
  bar: new ViewOnDemand(() => import("../bar/BarPage").then((module) => module.BarPage)),
  workspace: new ViewOnDemand(() =>
    import("../views/WorkspacePage").then((module) => module.WorkspacePage),
  ),
};

/** The application view; each window gets the interface of its role. */
export function App({ role }: { role: WindowRole }) {
  useLanguage();
  useBarCloudSession(role === "bar");
  return useViewOnDemand(PAGES[role], {});
}
