import { current, isDraft } from '@reduxjs/toolkit';

/** Deep copy of a record, also when it is a draft inside a reducer. */
export function deepCopy<T>(value: T): T {
  return structuredClone(isDraft(value) ? (current(value as never) as T) : value);
}
