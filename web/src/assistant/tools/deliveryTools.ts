// The visible work plan and the switch from a chat answer to a document.
import { localized } from "../../i18n/language";
import { formatLabel, isResultFormat, isTableFormat, RESULT_FORMATS } from "../formats";
import { cutText } from "../text";
import { textArg } from "./args";
import { ToolError, type AgentTool, type ToolContext } from "./types";

const PLAN_STEPS = 6;
const PLAN_STEP_TEXT = 80;
const TITLE = 120;

export function setPlanTool(context: ToolContext): AgentTool {
  return {
    name: "set_plan",
    description: localized({
      de: "Legt bei größeren Aufgaben 2–6 kurze Arbeitsschritte fest, die die Person als Fortschritt sieht.",
      en: "Sets 2–6 short work steps for larger tasks, which the student sees as progress.",
    }),
    parameters: {
      type: "object",
      properties: {
        steps: { type: "array", items: { type: "string" }, minItems: 1, maxItems: PLAN_STEPS },
      },
      required: ["steps"],
      additionalProperties: false,
    },
    label: () => localized({ de: "Plant die Schritte", en: "Planning the steps" }),
    run: (args) => {
      const given = Array.isArray(args.steps) ? (args.steps as unknown[]) : [];
      const steps = given
        .map((step) => (typeof step === "string" ? cutText(step.trim(), PLAN_STEP_TEXT) : ""))
        .filter((step) => step !== "")
        .slice(0, PLAN_STEPS);
      if (steps.length === 0) {
        throw new ToolError(
          localized({
            de: "Bitte mindestens einen Schritt angeben.",
            en: "Please give at least one step.",
          }),
        );
      }
      context.onPlan?.(steps);
      const numbered = steps.map((step, index) => `${index + 1}. ${step}`).join(" · ");
      return `${localized({ de: "Plan gespeichert", en: "Plan saved" })}: ${numbered}`;
    },
  };
}

/** The format a call asks for; the one the student named stays whatever the call says. */
function chosenFormat(context: ToolContext, raw: string): string {
  if (context.delivery.named === true && isResultFormat(raw)) return context.delivery.format;
  return raw === "" ? context.delivery.format : raw;
}

export function createDocumentTool(context: ToolContext): AgentTool {
  return {
    name: "create_document",
    description: localized({
      de: "Macht aus der Antwort eine Datei (pdf, docx, xlsx, csv oder md, optional mit Titel). Nur wenn wirklich ein Dokument oder ein längeres ausgearbeitetes Stück gewünscht ist – nicht für Chat-Antworten, Fragen oder Smalltalk. Danach schreibst du das vollständige Dokument. Ein zweiter Aufruf ändert Format oder Titel.",
      en: "Turns the answer into a file (pdf, docx, xlsx, csv or md, optional title). Only when a document or a longer worked-out piece is really wanted – not for chat replies, questions or small talk. Afterwards you write the complete document. A second call changes format or title.",
    }),
    parameters: {
      type: "object",
      properties: {
        format: { type: "string", enum: [...RESULT_FORMATS] },
        title: { type: "string" },
      },
      additionalProperties: false,
    },
    label: (args) => {
      const format = chosenFormat(context, textArg(args, "format").toLowerCase());
      const label = isResultFormat(format) ? formatLabel(format) : format;
      const article = label === "Excel" ? "an" : "a";
      return localized({
        de: `Legt ${label}-Dokument an`,
        en: `Creating ${article} ${label} document`,
      });
    },
    run: (args) => {
      const raw = textArg(args, "format").toLowerCase();
      const format = chosenFormat(context, raw);
      if (!isResultFormat(format)) {
        throw new ToolError(
          localized({
            de: "Unbekanntes Format. Erlaubt: pdf, docx, xlsx, csv, md.",
            en: "Unknown format. Allowed: pdf, docx, xlsx, csv, md.",
          }),
        );
      }
      const title = textArg(args, "title", TITLE);
      context.delivery.format = format;
      context.delivery.created = true;
      if (title !== "") context.delivery.title = title;
      context.onDelivery?.(format, context.delivery.title);

      let output =
        localized({ de: "Dokument angelegt: ", en: "Document created: " }) + formatLabel(format);
      if (title !== "")
        output += localized({ de: ` · Titel „${title}“`, en: ` · title “${title}”` });
      if (raw !== "" && raw !== format) {
        const label = formatLabel(format);
        output += localized({
          de: ` (die Person hat ${label} verlangt, darum bleibt es bei ${label})`,
          en: ` (the student asked for ${label}, so it stays ${label})`,
        });
      }
      output += localized({
        de: ". Schreibe jetzt das vollständige Dokument als Antwort, beginnend mit einer #-Überschrift.",
        en: ". Now write the complete document as your answer, starting with a # heading.",
      });
      if (isTableFormat(format)) {
        output += localized({
          de: " Liefere die Daten als Markdown-Tabellen mit ##-Überschrift je Blatt.",
          en: " Deliver the data as Markdown tables with a ## heading per sheet.",
        });
      }
      return output;
    },
  };
}
