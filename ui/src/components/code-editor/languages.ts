import type { Extension } from '@codemirror/state';
import { json } from '@codemirror/lang-json';
import { xml } from '@codemirror/lang-xml';
import { html } from '@codemirror/lang-html';
import { javascript } from '@codemirror/lang-javascript';

export type EditorLanguage = 'json' | 'xml' | 'html' | 'javascript' | 'text' | 'graphql';

const cache = new Map<EditorLanguage, Extension>();

/** The language support of a mode; modes without a pinned grammar are plain text. */
export function languageExtension(language: EditorLanguage | undefined): Extension {
  const lang = language ?? 'text';
  let ext = cache.get(lang);
  if (!ext) {
    ext = lang === 'json' ? json() : lang === 'xml' ? xml() : lang === 'html' ? html() : lang === 'javascript' ? javascript() : [];
    cache.set(lang, ext);
  }
  return ext;
}
