// zod's policy switch comes first: it must run before zod itself loads.
import "./documents/zodJitless";
import "./styles.css";
import { App } from "./app/App";
import { bootPage } from "./boot/boot";
import { readStoredWorkspaceEarly } from "./workspace/store";

// Both pages start from the stored workspace: its read runs while their code still loads.
readStoredWorkspaceEarly();
bootPage(App);
