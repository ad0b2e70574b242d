import type { Collection } from '../model/types';
import { sortCollectionsForDisplay } from '../model/sorting';

/**
 * The display order of a list of collections, sorted again only when a collection was added, removed or
 * renamed or its favourite mark changed; an edit inside a collection keeps the last order (a sort by
 * locale order of hundreds of names would otherwise run on every keystroke that reaches a collection).
 */
export function displayOrderKeeper() {
  let lastInput: readonly Collection[] = [];
  let lastOrder: number[] = [];
  return (input: readonly Collection[]): Collection[] => {
    const same =
      input.length === lastInput.length &&
      input.every((c, i) => {
        const p = lastInput[i];
        return c === p || (c.id === p.id && (c.name ?? '') === (p.name ?? '') && !!c.isFavorite === !!p.isFavorite);
      });
    if (!same) {
      const position = new Map<Collection, number>();
      input.forEach((c, i) => position.set(c, i));
      lastOrder = sortCollectionsForDisplay(input).map((c) => position.get(c)!);
    }
    lastInput = input;
    return lastOrder.map((i) => input[i]);
  };
}
