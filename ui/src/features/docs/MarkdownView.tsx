import { memo } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import { insideApplication } from '../../bridge/ipc';
import { desktopAPI } from '../../bridge/desktopApi';

type MdNode = { type: string; value?: string; children?: MdNode[] };

/** Single line breaks render as line breaks, as users of a description box expect. */
function remarkSoftBreaks() {
  const visit = (node: MdNode) => {
    if (!node.children) return;
    const next: MdNode[] = [];
    for (const child of node.children) {
      if (child.type === 'text' && child.value?.includes('\n')) {
        child.value.split('\n').forEach((part, i) => {
          if (i > 0) next.push({ type: 'break' });
          if (part) next.push({ type: 'text', value: part });
        });
      } else {
        visit(child);
        next.push(child);
      }
    }
    node.children = next;
  };
  return (tree: MdNode) => visit(tree);
}

const PLUGINS = [remarkGfm, remarkSoftBreaks];

/** Links leave the window: the system browser inside the application, a new page outside it. */
export function openLink(href: string): void {
  if (!/^(https?:|mailto:)/i.test(href)) return;
  if (insideApplication()) void desktopAPI.openExternal(href).catch(() => {});
  else window.open(href, '_blank', 'noopener,noreferrer');
}

const components: Components = {
  a: ({ href, children }) => (
    <a
      href={href}
      onClick={(e) => {
        e.preventDefault();
        e.stopPropagation();
        if (href) openLink(href);
      }}
    >
      {children}
    </a>
  ),
  // Images would load from anywhere; they show as their text.
  img: ({ alt }) => <span className="md-img-alt">{alt}</span>,
};

/** Rendered Markdown with GFM; raw HTML in the text is never run or shown. */
export const MarkdownView = memo(function MarkdownView({ text, className }: { text: string; className?: string }) {
  return (
    <div className={['markdown-body', className].filter(Boolean).join(' ')}>
      <Markdown remarkPlugins={PLUGINS} skipHtml components={components}>
        {text}
      </Markdown>
    </div>
  );
});
