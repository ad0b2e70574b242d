// The read-only editor of a response body. A very large text is handed to the editor as a document
// built in slices between frames: its first slice at once (the first screen), the whole text once built,
// so no single task splits megabytes of text into lines.
import { useEffect, useMemo, useState } from 'react';
import type { Extension, Text } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { CodeEditor } from '../../components/code-editor/CodeEditor';
import { buildDocInSlices, firstSliceDoc, LARGE_TEXT, wrapsLines } from './sliceDoc';

export function BodyEditor({
  text,
  doc: given,
  hidden,
  language,
  wrap,
  extensions,
  onView,
  onWholeText,
}: {
  text: string;
  /** The text as a document made already (a stored body formatted while it loaded): shown instead of `text`. */
  doc?: Text;
  hidden: boolean;
  language: 'json' | 'xml' | 'html' | 'javascript' | 'text';
  wrap: boolean;
  extensions: Extension[];
  onView: (view: EditorView | null) => void;
  /** After a large text's whole document replaced its first slice. */
  onWholeText?: () => void;
}) {
  const large = !given && text.length >= LARGE_TEXT;
  const first = useMemo(() => (large ? firstSliceDoc(text) : undefined), [large, text]);
  const [whole, setWhole] = useState<{ text: string; doc: Text } | null>(null);
  useEffect(() => {
    if (!large) return;
    const stop = { stopped: false };
    buildDocInSlices(text, stop).then((doc) => {
      if (doc && !stop.stopped) setWhole({ text, doc });
    });
    return () => {
      stop.stopped = true;
    };
  }, [large, text]);
  useEffect(() => {
    if (whole || given) onWholeText?.();
  }, [whole, given]); // eslint-disable-line react-hooks/exhaustive-deps
  const doc = given ?? (!large ? undefined : whole?.text === text ? whole.doc : first);
  return (
    // Waiting, the editor stays laid out (only unseen): an editor without a size of its own draws every
    // line of the next document it is given.
    <div className="resp-editor-host" data-waiting={hidden || undefined} aria-hidden={hidden || undefined}>
      <CodeEditor
        value={large || given ? '' : text}
        doc={doc}
        readOnly
        ariaLabel="Response body"
        language={language}
        lineWrapping={wrapsLines(wrap, given ? given.length : text.length)}
        foldGutter
        extensions={extensions}
        onView={onView}
        height="100%"
        className="resp-editor"
      />
    </div>
  );
}
