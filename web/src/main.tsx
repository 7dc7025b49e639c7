// zod's policy switch comes first: it must run before zod itself loads.
import "./documents/zodJitless";
import "./styles.css";
import { App } from "./app/App";
import { bootPage } from "./boot/boot";

bootPage(App);
