export {
  SHORTCUTS,
  SHORTCUT_CATEGORIES,
  isMacPlatform,
  matchShortcut,
  isSelectAll,
  shortcutById,
  shortcutKeys,
  type Shortcut,
  type ShortcutId,
  type ShortcutCategory,
  type KeyInput,
} from './shortcuts';
