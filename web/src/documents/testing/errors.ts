// The validation error an action throws, for tests that look at its message and block.
import { DocumentValidationError } from "../model/validate";

export function validationFailure(action: () => unknown): DocumentValidationError {
  try {
    action();
  } catch (error) {
    if (error instanceof DocumentValidationError) return error;
    throw error;
  }
  throw new Error("the action succeeded");
}
