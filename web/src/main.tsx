// zod's policy switch comes first: it must run before zod itself loads.
import "./documents/zodJitless";
import "./styles.css";
import { App } from "./app/App";
import { bootPage } from "./boot/boot";
import { windowRoleFrom } from "./boot/windowRole";
import { documentVisibility, readsAtStart } from "./bar/workspaceOnDemand";
import { readStoredWorkspaceEarly } from "./workspace/store";

// A page that starts from the stored workspace reads it while its code still loads; the hidden
// bar reads it only once it is needed.
if (readsAtStart(windowRoleFrom(window.location.search), documentVisibility())) {
  readStoredWorkspaceEarly();
}
bootPage(App);
