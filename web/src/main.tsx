import "./boot/noEval";
import "./styles.css";
import { App } from "./app/App";
import { bootPage } from "./boot/boot";

bootPage(App);
