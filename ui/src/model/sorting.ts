import type { Collection } from './types';

/** Favourites first, then by name in locale order. Returns a new list. */
export function sortCollectionsForDisplay(collections: readonly Collection[]): Collection[] {
  return [...collections].sort((a, b) => {
    const fa = a.isFavorite ? 1 : 0;
    const fb = b.isFavorite ? 1 : 0;
    if (fa !== fb) return fb - fa;
    return (a.name ?? '').localeCompare(b.name ?? '');
  });
}
