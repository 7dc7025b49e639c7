import { BarPage } from "../bar/BarPage";
import type { WindowRole } from "../boot/windowRole";
import { useBarCloudSession } from "../cloud/barSession";
import { useLanguage } from "../i18n/useLanguage";
import { WorkspacePage } from "../views/WorkspacePage";

/** The application view; each window gets the interface of its role. */
export function App({ role }: { role: WindowRole }) {
  useLanguage();
  useBarCloudSession(role === "bar");
  if (role === "bar") {
    return <BarPage />;
  }
  return <WorkspacePage />;
}
