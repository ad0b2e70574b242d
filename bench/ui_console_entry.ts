// The console's own writer, built for the page by the console benchmark: the entries it measures are
// written by the same code as a send writes them.
export { createConsoleLogger } from '../ui/src/features/console/logging';
