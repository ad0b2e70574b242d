import { memo } from 'react';
import Markdown, { type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';

// Release notes come from the network: Markdown only, raw HTML dropped, no images; links open
// in the system browser through the bridge, never in the main view.
const ALLOWED = ['h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'p', 'ul', 'ol', 'li', 'strong', 'em', 'code', 'pre', 'a', 'br'];

// Parsed again only when the notes change, not on every progress event.
export const ReleaseNotes = memo(function ReleaseNotes({
  markdown,
  onOpenLink,
}: {
  markdown: string;
  onOpenLink: (url: string) => void;
}) {
  const components: Components = {
    a: ({ href, children }) => (
      <a
        href={href}
        onClick={(e) => {
          e.preventDefault();
          if (href) onOpenLink(href);
        }}
      >
        {children}
      </a>
    ),
  };
  return (
    <div className="update-notes">
      <Markdown remarkPlugins={[remarkGfm]} skipHtml allowedElements={ALLOWED} unwrapDisallowed components={components}>
        {markdown}
      </Markdown>
    </div>
  );
});
