import { lazy, Suspense } from "react";
import type { WindowRole } from "../boot/windowRole";
import { useBarCloudSession } from "../cloud/barSession";
import { useLanguage } from "../i18n/useLanguage";

// Each window loads only the code of its own page.
const BarPage = lazy(() =>
  import("../bar/BarPage").then((module) => ({ default: module.BarPage })),
);
const WorkspacePage = lazy(() =>
  import("../views/WorkspacePage").then((module) => ({ default: module.WorkspacePage })),
);

/** The application view; each window gets the interface of its role. */
export function App({ role }: { role: WindowRole }) {
  useLanguage();
  useBarCloudSession(role === "bar");
  return <Suspense fallback={null}>{role === "bar" ? <BarPage /> : <WorkspacePage />}</Suspense>;
}
