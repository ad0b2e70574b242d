import { shortcutKeys } from '../shortcuts';

// Key texts shown beside menu entries (labels only; the shell handles the keys themselves).
export const closeTabKeys = (): string => shortcutKeys('closeTab');
export const closeAllKeys = (): string => shortcutKeys('closeAllTabs');
