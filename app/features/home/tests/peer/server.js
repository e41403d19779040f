// An add-on built with the Stremio add-on SDK for the browse screens' test: two catalogues for
// the home rows and one that takes a search text. Listens on 127.0.0.1 (port from argv[2], 0
// for any), prints "listening <port>" once ready and ends when its stdin closes.
'use strict'
const http = require('http')
const { addonBuilder, getRouter } = require('stremio-addon-sdk')

const manifest = {
  id: 'org.vantrel.browseaddon',
  version: '1.0.0',
  name: 'Browse Peer',
  description: 'Catalogues for the browse screens test',
  types: ['movie', 'series'],
  idPrefixes: ['tt'],
  resources: ['catalog'],
  catalogs: [
    { type: 'movie', id: 'top', name: 'Top Films' },
    { type: 'series', id: 'shows', name: 'Shows' },
    { type: 'movie', id: 'find', name: 'Find', extra: [{ name: 'search', isRequired: true }] },
  ],
}

const list = (prefix, type, n, name) => Array.from({ length: n }, (_, i) => ({
  id: 'tt' + prefix + String(i).padStart(4, '0'),
  type,
  name: name + ' ' + (i + 1),
  poster: 'https://example.invalid/' + prefix + i + '.jpg',
}))

const builder = new addonBuilder(manifest)
builder.defineCatalogHandler(({ id, extra }) => {
  if (id === 'top') return Promise.resolve({ metas: list('1', 'movie', 40, 'Peer film') })
  if (id === 'shows') return Promise.resolve({ metas: list('2', 'series', 20, 'Peer show') })
  const query = (extra && extra.search) || ''
  return Promise.resolve({ metas: query ? list('3', 'movie', 3, query + ' found') : [] })
})

const router = getRouter(builder.getInterface())
const server = http.createServer((req, res) => router(req, res, () => { res.statusCode = 404; res.end() }))
server.listen(Number(process.argv[2] || 0), '127.0.0.1', () => {
  process.stdout.write('listening ' + server.address().port + '\n')
})
process.stdin.on('end', () => process.exit(0))
