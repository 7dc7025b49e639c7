// Recognising two kinds of texts the materials carry: picture descriptions and warnings about
// text recognition (the view shows at most two of the latter).
const RECOGNITION_WORDS = [
  "Texterkennung",
  "OCR",
  "erkannt",
  "text recognition",
  "recognised",
  "recognized",
];

export function isImageDescription(text: string): boolean {
  return text.startsWith("Bild eines") || text.startsWith("Image of a");
}

export function mentionsTextRecognition(text: string): boolean {
  return RECOGNITION_WORDS.some((word) => text.includes(word));
}
