// An add-on built with the Stremio add-on SDK for the Home layout page's test: three catalogues,
// one Home row each. Listens on 127.0.0.1 (port from argv[2], 0 for any), prints
// "listening <port>" once ready and ends when its stdin closes.
'use strict'
const http = require('http')
const { addonBuilder, getRouter } = require('stremio-addon-sdk')

const manifest = {
  id: 'org.vantrel.layoutaddon',
  version: '1.0.0',
  name: 'Layout Peer',
  description: 'Three catalogues for the Home layout test',
  types: ['movie', 'series'],
  idPrefixes: ['tt'],
  resources: ['catalog'],
  catalogs: [
    { type: 'movie', id: 'first', name: 'First Row' },
    { type: 'series', id: 'second', name: 'Second Row' },
    { type: 'movie', id: 'third', name: 'Third Row' },
  ],
}

const builder = new addonBuilder(manifest)
builder.defineCatalogHandler(({ type, id }) => Promise.resolve({
  metas: [1, 2, 3].map((i) => ({ id: 'tt' + id.length + '00000' + i, type, name: id + ' ' + i })),
}))

const router = getRouter(builder.getInterface())
const server = http.createServer((req, res) => router(req, res, () => { res.statusCode = 404; res.end() }))
server.listen(Number(process.argv[2] || 0), '127.0.0.1', () => {
  process.stdout.write('listening ' + server.address().port + '\n')
})
process.stdin.on('end', () => process.exit(0))
process.stdin.resume()
