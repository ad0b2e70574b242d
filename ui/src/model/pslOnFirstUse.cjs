// psl builds its map of some 9,000 public-suffix rules as it loads, which cost the page tens of
// milliseconds before its first paint. tough-cookie asks it for a domain's public suffix only when
// cookies are matched or stored, so the list is built then, or in a quiet moment a few seconds after
// the page has loaded (so that the first send does not pay for it), whichever comes first.
let psl = null;
const load = () => (psl ??= require('psl'));

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  const later = () => setTimeout(load, 3000);
  if (document.readyState === 'complete') later();
  else window.addEventListener('load', later, { once: true });
}

module.exports = {
  get: (domain) => load().get(domain),
  parse: (domain) => load().parse(domain),
  isValid: (domain) => load().isValid(domain),
};
